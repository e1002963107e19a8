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

# Adds each listed folder that has a CMakeLists.txt, so folders can come one at a time.
function(qz_add_subdirs)
    foreach(dir IN LISTS ARGN)
        if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# qz_library(<name> [LIBS <targets...>])
# One static library of every .cpp/.h directly in the calling folder. The folder above the tree's
# top is on the include path, so headers are included as "base/qzUtils.h".
function(qz_library name)
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_library(${name} STATIC ${srcs} ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_compile_options(${name} PRIVATE ${QZ_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# qz_program(<name> [LIBS <targets...>])
function(qz_program name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_executable(${name} ${srcs})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_compile_options(${name} PRIVATE ${QZ_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# qz_test(<name> [GUI] [LIBS <targets...>])
# One GoogleTest program of every *_test.cpp in the calling folder. GUI tests get a QApplication
# on the offscreen platform, the others a QCoreApplication.
function(qz_test name)
    cmake_parse_arguments(ARG "GUI" "" "LIBS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    set(target test_${name})
    add_executable(${target} ${srcs})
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
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name}
        TEST_PREFIX "${name}.")
endfunction()

# qz_bench(<name> [LIBS <targets...>]): one Google Benchmark program bench_<name> from the listed file.
function(qz_bench name)
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
    add_executable(bench_${name} ${ARG_SOURCES})
    target_include_directories(bench_${name} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_compile_options(bench_${name} PRIVATE ${QZ_WARNINGS})
    target_link_libraries(bench_${name} PRIVATE benchmark::benchmark benchmark::benchmark_main ${ARG_LIBS})
endfunction()
