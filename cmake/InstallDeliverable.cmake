# The release side of the deliverable: built reproducibly, stripped with its debug information
# kept apart, and installed by `cmake --install <build> --prefix <dir>` as
#   <dir>/lib/libCofferlink-<platform>.so                    the stripped deliverable
#   <dir>/lib/debug/.build-id/<xx>/<rest of the ID>.debug     its debug information
#   <dir>/lib/LICENSE, THIRD-PARTY-NOTICES, CHANGELOG.md     what must travel with it
# Sanitized builds are test builds: they keep their symbols and install nothing.
# Included after src/, which defines the targets `cofferlink_objects` and `cofferlink`.

# No path of the machine that built it ends up in the file, so two builds of one commit in any
# two directories give the same bytes; the build directory comes last, as it may lie inside the
# source directory and the more specific mapping must win.
target_compile_options(cofferlink_objects PRIVATE
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

if(COFFERLINK_SANITIZE)
    return()
endif()

# The binutils objcopy handles the output of every linker used here, for both processors.
find_program(COFFERLINK_OBJCOPY NAMES objcopy llvm-objcopy REQUIRED)
# The splitting runs as part of the link step, as the deliverable's linker launcher, so that no
# build ever leaves an unstripped deliverable behind and nothing needs a rule in src/.
set_target_properties(cofferlink PROPERTIES CXX_LINKER_LAUNCHER
    "${CMAKE_COMMAND};-DOBJCOPY=${COFFERLINK_OBJCOPY};-P;${CMAKE_CURRENT_LIST_DIR}/SplitDebugInfo.cmake;--")

install(FILES $<TARGET_FILE:cofferlink> DESTINATION lib
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                    WORLD_EXECUTE)
install(FILES LICENSE THIRD-PARTY-NOTICES CHANGELOG.md DESTINATION lib)
# The debug file's name comes from the build ID, known only once the deliverable is linked.
install(CODE "
    file(STRINGS \"$<TARGET_FILE:cofferlink>.build-id\" cofferlink_build_id LIMIT_COUNT 1)
    string(SUBSTRING \"\${cofferlink_build_id}\" 0 2 cofferlink_build_id_head)
    string(SUBSTRING \"\${cofferlink_build_id}\" 2 -1 cofferlink_build_id_tail)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/\${cofferlink_build_id_head}\"
         TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         RENAME \"\${cofferlink_build_id_tail}.debug\"
         FILES \"$<TARGET_FILE:cofferlink>.debug\")
")
