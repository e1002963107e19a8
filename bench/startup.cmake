# Start to first window of pellquin beside drabwick, each in a process of its own (startup_child
# runs a program's start-up function and shows its main window, then prints the seconds).
qz_executable(startup_child
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/startup_child.cpp
    ${PROJECT_SOURCE_DIR}/programs/pellquin/pellquinStartup.cpp
    ${PROJECT_SOURCE_DIR}/programs/pellquin/pellquinStartup.h
    ${PROJECT_SOURCE_DIR}/programs/drabwick/drabwickStartup.cpp
    ${PROJECT_SOURCE_DIR}/programs/drabwick/drabwickStartup.h
    LIBS qz_pellquin qz_pellquin_core qz_dbceditor qz_about qz_localize_gui qz_localize qz_data qz_widgets qz_base)
target_compile_definitions(startup_child PRIVATE QZ_PROGRAM_VERSION="${PROJECT_VERSION}")
qz_bench(startup
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/startup_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
    LIBS Qt6::Core)
add_dependencies(bench_startup startup_child)
