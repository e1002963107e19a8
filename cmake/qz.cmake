# Build helpers shared by every folder of the tree.

# Warnings for our own code; third-party headers come in as system includes.
set(QZ_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

if(QZ_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(QZ_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# The layers of the tree, bottom to top. A library declares its layer and links only libraries of
# lower layers; qz_check_layers() refuses anything else when the tree is configured, and the test
# layers.IncludesFollowLinks refuses a source that includes a header of a library its own library
# does not reach through its links. The README's Layout holds the same table with the libraries.
# To add a layer, insert it here and in the README.
set(QZ_LAYERS
    platform     # stand-ins for the platform that need nothing of the tree
    foundation   # qz_base: logger, settings store, utilities
    services     # on the foundation alone: curve-kit core, widget kit, UI language
    models       # data model, CAN database, translatable forms, curve widget, wire protocols
    formbases    # document, settings and tool-window bases, about box, data operations
    devices      # device, app and channel model, live-data buffer and handler
    livedata     # the live-data reader (its own thread and connection), above the apps it serves
    iomodules    # serial I/O modules, on the device model
    framework    # the module framework's app and its utilities
    apps         # the device app models of the families
    views        # curve view, sample table, map track and their channel lists
    editors      # DBC editor, data-file operations, the settings-form registry
    forms        # settings forms, pages and documents that embed editors and views
    shell        # kavrel's frame: main window, navigation, device editor, device tools
    programs     # a program's own library (window, start-up)
    tools)       # developer tools and generators used by tests and benchmarks

# Explicit sources keep AUTOMOC from missing a new Q_OBJECT header and make a forgotten file an error.
function(_qz_check_sources name)
    foreach(src IN LISTS ARGN)
        if(NOT IS_ABSOLUTE "${src}" AND NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
            message(FATAL_ERROR "${name}: source ${src} does not exist in ${CMAKE_CURRENT_SOURCE_DIR}")
        endif()
    endforeach()
endfunction()

# Every target of ours is recorded, so the layer and include checks can walk them.
function(_qz_register name kind)
    set_property(GLOBAL APPEND PROPERTY QZ_TARGETS ${name})
    set_target_properties(${name} PROPERTIES QZ_KIND ${kind} QZ_SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

# qz_library(<name> LAYER <layer> SOURCES <files...> [LIBS <targets...>] [PUBLIC_LIBS <targets...>])
# One static library. LIBS are linked privately; PUBLIC_LIBS are those whose types the library's
# headers use. The tree's top folder is on the include path, so headers are included as
# "base/qzUtils.h".
function(qz_library name)
    cmake_parse_arguments(ARG "" "LAYER" "LIBS;PUBLIC_LIBS;SOURCES" ${ARGN})
    if(NOT ARG_LAYER)
        message(FATAL_ERROR "qz_library(${name}): LAYER is missing (one of: ${QZ_LAYERS})")
    endif()
    list(FIND QZ_LAYERS "${ARG_LAYER}" idx)
    if(idx LESS 0)
        message(FATAL_ERROR "qz_library(${name}): unknown layer '${ARG_LAYER}' (one of: ${QZ_LAYERS})")
    endif()
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "qz_library(${name}): SOURCES is missing")
    endif()
    _qz_check_sources(${name} ${ARG_SOURCES})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_compile_options(${name} PRIVATE ${QZ_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES QZ_LAYER ${ARG_LAYER} QZ_LAYER_INDEX ${idx})
    _qz_register(${name} library)
endfunction()

# qz_program(<name> SOURCES <files...> [LIBS <targets...>])
function(qz_program name)
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "qz_program(${name}): SOURCES is missing")
    endif()
    _qz_check_sources(${name} ${ARG_SOURCES})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_compile_options(${name} PRIVATE ${QZ_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    _qz_register(${name} program)
endfunction()

# qz_executable(<name> SOURCES <files...> [LIBS <targets...>]): a helper program of the tests or
# the tools (child processes, peers, screenshot makers); not a program of the suite.
function(qz_executable name)
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
    _qz_check_sources(${name} ${ARG_SOURCES})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
    target_compile_options(${name} PRIVATE ${QZ_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    _qz_register(${name} executable)
endfunction()

# qz_test(<name> [GUI] SOURCES <files...> [LIBS <targets...>] [FIXTURES <ctest fixtures...>])
# One GoogleTest program. GUI tests get a QApplication on the offscreen platform, the others a
# QCoreApplication. FIXTURES names CTest fixtures its tests need (such as the test certificates of
# the HTTP server, httpsrv_certs).
function(qz_test name)
    cmake_parse_arguments(ARG "GUI" "" "LIBS;SOURCES;FIXTURES" ${ARGN})
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "qz_test(${name}): SOURCES is missing")
    endif()
    _qz_check_sources(test_${name} ${ARG_SOURCES})
    set(target test_${name})
    add_executable(${target} ${ARG_SOURCES})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
    target_compile_options(${target} PRIVATE ${QZ_WARNINGS})
    if(ARG_GUI)
        target_link_libraries(${target} PRIVATE qz_test_main_gui ${ARG_LIBS})
    else()
        target_link_libraries(${target} PRIVATE qz_test_main_core ${ARG_LIBS})
    endif()
    target_compile_definitions(${target} PRIVATE
        QZ_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
        QZ_SOURCE_ROOT="${PROJECT_SOURCE_DIR}"
        QZ_BUILD_ROOT="${PROJECT_BINARY_DIR}")
    _qz_register(${target} test)
    set(fixtures "")
    if(ARG_FIXTURES)
        set(fixtures FIXTURES_REQUIRED "${ARG_FIXTURES}")
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name} ${fixtures}
        TEST_PREFIX "${name}.")
endfunction()

# qz_bench(<name> SOURCES <files...> [LIBS <targets...>]): one Google Benchmark program bench_<name>.
function(qz_bench name)
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
    _qz_check_sources(bench_${name} ${ARG_SOURCES})
    add_executable(bench_${name} ${ARG_SOURCES})
    target_include_directories(bench_${name} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_compile_options(bench_${name} PRIVATE ${QZ_WARNINGS})
    target_link_libraries(bench_${name} PRIVATE benchmark::benchmark benchmark::benchmark_main ${ARG_LIBS})
    _qz_register(bench_${name} bench)
endfunction()

# Adds the folders of the tree, in the order given; each must exist and have a CMakeLists.txt.
function(qz_add_folders)
    foreach(dir IN LISTS ARGN)
        if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
            message(FATAL_ERROR "Folder ${dir} is listed in QZ_FOLDERS but has no CMakeLists.txt")
        endif()
        add_subdirectory(${dir})
    endforeach()
endfunction()

# A library links only libraries of lower layers (called once, after every folder is added).
function(qz_check_layers)
    get_property(targets GLOBAL PROPERTY QZ_TARGETS)
    set(errors "")
    foreach(t IN LISTS targets)
        get_target_property(kind ${t} QZ_KIND)
        if(NOT kind STREQUAL "library")
            continue()
        endif()
        get_target_property(layer ${t} QZ_LAYER)
        get_target_property(idx ${t} QZ_LAYER_INDEX)
        get_target_property(links ${t} LINK_LIBRARIES)
        foreach(dep IN LISTS links)
            if(NOT TARGET ${dep})
                continue()
            endif()
            get_target_property(dep_idx ${dep} QZ_LAYER_INDEX)
            if(dep_idx STREQUAL "dep_idx-NOTFOUND")
                continue()
            endif()
            if(NOT dep_idx LESS idx)
                get_target_property(dep_layer ${dep} QZ_LAYER)
                string(APPEND errors "\n  ${t} (layer ${layer}) links ${dep} (layer ${dep_layer})")
            endif()
        endforeach()
    endforeach()
    if(errors)
        message(FATAL_ERROR "Links must point to lower layers:${errors}")
    endif()
endfunction()

# The top folders of the tree, bottom to top: a library or program includes only from its own top
# folder and those below it in this list (inside qz/ the layer table alone rules). tests/, fuzz/ and
# bench/ stand outside the order.
set(QZ_TOP_FOLDERS platform base qz shell programs tools)

# The top folder of a path and its place in QZ_TOP_FOLDERS (-1 outside the order or the tree).
function(_qz_top_folder path out_name out_index)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${path}")
    string(REGEX REPLACE "/.*" "" top "${rel}")
    list(FIND QZ_TOP_FOLDERS "${top}" idx)
    if(rel MATCHES "^\\.\\.")
        set(idx -1)
    endif()
    set(${out_name} "${top}" PARENT_SCOPE)
    set(${out_index} ${idx} PARENT_SCOPE)
endfunction()

# Refuses a target whose top folder stands below a top folder it includes from (called once, after
# every folder is added). Includes are resolved as the compiler does for "..." includes: beside the
# source, then from the tree's top folder.
function(qz_check_folders)
    get_property(targets GLOBAL PROPERTY QZ_TARGETS)
    set(errors "")
    foreach(t IN LISTS targets)
        get_target_property(dir ${t} QZ_SOURCE_DIR)
        _qz_top_folder("${dir}" top idx)
        if(idx LESS 0)
            continue()
        endif()
        get_target_property(srcs ${t} SOURCES)
        foreach(src IN LISTS srcs)
            if(NOT IS_ABSOLUTE "${src}")
                set(src "${dir}/${src}")
            endif()
            if(NOT EXISTS "${src}" OR IS_DIRECTORY "${src}")
                continue()
            endif()
            file(STRINGS "${src}" lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
            get_filename_component(src_dir "${src}" DIRECTORY)
            foreach(line IN LISTS lines)
                string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" inc "${line}")
                if(EXISTS "${src_dir}/${inc}")
                    set(found "${src_dir}/${inc}")
                elseif(EXISTS "${PROJECT_SOURCE_DIR}/${inc}")
                    set(found "${PROJECT_SOURCE_DIR}/${inc}")
                else()
                    continue() # generated, or outside the tree
                endif()
                get_filename_component(found "${found}" ABSOLUTE)
                _qz_top_folder("${found}" inc_top inc_idx)
                if(inc_idx GREATER idx)
                    file(RELATIVE_PATH rel_src "${PROJECT_SOURCE_DIR}" "${src}")
                    string(APPEND errors "\n  ${t} (${top}/): ${rel_src} includes ${inc} (${inc_top}/)")
                endif()
            endforeach()
        endforeach()
    endforeach()
    if(errors)
        list(JOIN QZ_TOP_FOLDERS ", " order)
        message(FATAL_ERROR "A folder includes only from itself and the folders before it (${order}):${errors}")
    endif()
endfunction()

# Writes every target's folder, sources and direct links of the tree to <build>/qz_targets.json for
# the include check (cmake/check_includes.py).
function(qz_write_target_map)
    get_property(targets GLOBAL PROPERTY QZ_TARGETS)
    set(entries "")
    foreach(t IN LISTS targets)
        get_target_property(kind ${t} QZ_KIND)
        get_target_property(dir ${t} QZ_SOURCE_DIR)
        get_target_property(srcs ${t} SOURCES)
        get_target_property(type ${t} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(links ${t} INTERFACE_LINK_LIBRARIES)
        else()
            get_target_property(links ${t} LINK_LIBRARIES)
        endif()
        set(src_json "")
        foreach(s IN LISTS srcs)
            if(NOT IS_ABSOLUTE "${s}")
                set(s "${dir}/${s}")
            endif()
            list(APPEND src_json "\"${s}\"")
        endforeach()
        set(link_json "")
        foreach(l IN LISTS links)
            if(TARGET ${l})
                list(APPEND link_json "\"${l}\"")
            endif()
        endforeach()
        list(JOIN src_json ", " src_json)
        list(JOIN link_json ", " link_json)
        list(APPEND entries "  \"${t}\": {\"kind\": \"${kind}\", \"dir\": \"${dir}\", \"sources\": [${src_json}], \"links\": [${link_json}]}")
    endforeach()
    list(JOIN entries ",\n" body)
    file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/qz_targets.json" CONTENT "{\n${body}\n}\n")
endfunction()
