# Run by CPack on the staged files just before it packs them. The directories
# that the install and CPack created took the packager's umask (022 gives
# 0755, 077 gives 0700); Debian wants 0755 whatever it was. File modes are
# set by the install rules themselves.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(directories "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
foreach(path IN LISTS staged)
    if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
        list(APPEND directories "${path}")
    endif()
endforeach()
file(CHMOD ${directories} DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
