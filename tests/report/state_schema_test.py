"""The written states validate against their schema, and the schema is not
vacuous: states with a member of the wrong type, missing or unknown, or both
kinds of counts, are refused by it.

Usage: state_schema_test.py SCHEMA COMMAND...   (COMMAND prints state lines)

Run by Debian's python3 with Debian's python3-jsonschema.
"""

import copy
import json
import subprocess
import sys

import jsonschema


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)
    out = subprocess.run(sys.argv[2:], check=True, capture_output=True).stdout
    lines = out.decode("utf-8").split("\n")
    assert lines[-1] == "", "the output does not end with a newline"
    states = [json.loads(line) for line in lines[:-1]]
    assert len(states) >= 5, f"only {len(states)} states"
    for state in states:
        validator.validate(state)
    assert any(s["tests"] is not None for s in states)
    assert any(s["mode"] == "bit" for s in states)

    # The smallest state with test counts: copied once for each fault.
    byte_state = min(
        (s for s in states if s["mode"] == "byte" and s["tests"] is not None and s["length"] != "0"),
        key=lambda s: int(s["length"]),
    )

    def broken(change):
        state = copy.deepcopy(byte_state)
        change(state)
        return state

    def set_in(path, value):
        def change(state):
            target = state
            for key in path[:-1]:
                target = target[key]
            target[path[-1]] = value
        return change

    refused = {
        "an offset as a number": broken(set_in(["offset"], 5)),
        "a signed total": broken(set_in(["totals", "sum"], "-1")),
        "a leading zero": broken(set_in(["length"], "01")),
        "another version": broken(set_in(["version"], 2)),
        "another schema": broken(set_in(["schema"], "rngscan-report")),
        "ones beside counts": broken(set_in(["totals", "ones"], "0")),
        "255 counts": broken(lambda s: s["totals"]["counts"].pop()),
        "uppercase hex": broken(set_in(["monte_carlo", "group"], "AB")),
        "an unknown member": broken(set_in(["extra"], 1)),
        "a missing member": broken(lambda s: s.pop("monte_carlo")),
        "a pair cell out of range": broken(set_in(["tests", "pairs"], [[65536, "1"]])),
        "a rank beyond its matrix": broken(lambda s: s["tests"]["small_ranks"].__setitem__(0, 129)),
        "bytes not in base64": broken(set_in(["tests", "birthday_trail"], "abc")),
    }
    for what, state in refused.items():
        if validator.is_valid(state):
            sys.exit(f"the schema accepts a state with {what}")
    print(f"{len(states)} states valid, {len(refused)} broken ones refused")


if __name__ == "__main__":
    main()
