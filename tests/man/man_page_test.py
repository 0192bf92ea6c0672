#!/usr/bin/env python3
"""Checks the manual page for two faults that groff renders without a warning.

An alternating-font macro (.BR, .IR, ...) sets its arguments side by side with
no space between them, so running prose after its quoted first argument comes
out as words run together ("),themean(four),..."). And a word doubled in the
page's own prose reads as a slip; a quote of the program's output, set in bold
or italic, may hold one ("more than than 99.99").

Usage: man_page_test.py PAGE
"""
import re
import subprocess
import sys

ALTERNATING = re.compile(r"^\.(BI|BR|IB|IR|RB|RI)(\s|$)")
# A space between two arguments is meant where one ends in a word or its
# punctuation and the next begins with a word.
WORD_END = re.compile(r"[A-Za-z0-9,.;:)!?]$")
WORD_START = re.compile(r"^[A-Za-z0-9]")


def macro_arguments(line):
    """The arguments of a macro line as groff splits them: by spaces, with
    double quotes around one that holds spaces and "" for a quote inside."""
    arguments = []
    i = len(line.split(None, 1)[0])
    while i < len(line):
        if line[i] == " ":
            i += 1
        elif line[i] == '"':
            i += 1
            text = ""
            while i < len(line):
                if line.startswith('""', i):
                    text += '"'
                    i += 2
                elif line[i] == '"':
                    i += 1
                    break
                else:
                    text += line[i]
                    i += 1
            arguments.append(text)
        else:
            end = line.find(" ", i)
            end = len(line) if end < 0 else end
            arguments.append(line[i:end])
            i = end
    return arguments


def run_together(page_lines):
    faults = []
    for number, line in enumerate(page_lines, 1):
        if not ALTERNATING.match(line):
            continue
        arguments = macro_arguments(line)
        for before, after in zip(arguments, arguments[1:]):
            if WORD_END.search(before) and WORD_START.match(after):
                faults.append(f"line {number}: \"{before}\" and \"{after}\" run together: {line}")
                break
    return faults


def doubled_prose_words(page):
    # Overstruck output marks bold and italic letters with a backspace, so the
    # page's roman prose can be told from the quotes set in another font.
    rendered = subprocess.run(["groff", "-man", "-Tutf8", "-P-c", "-rHY=0"], input=page,
                              capture_output=True, text=True, check=True).stdout
    roman = re.sub(r"[^\n]\x08.", "\x00", rendered)
    faults = []
    words = re.finditer(r"[A-Za-z]+|[^\sA-Za-z]+", roman)
    previous = None
    for word in words:
        text = word.group()
        if previous is not None and text == previous and text[0].isalpha():
            start = roman.rfind("\n", 0, word.start()) + 1
            end = roman.find("\n", word.end())
            faults.append(f"\"{text} {text}\" in: {roman[start:end].strip()}")
        previous = text
    return faults


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as file:
        page = file.read()
    faults = run_together(page.splitlines()) + doubled_prose_words(page)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
