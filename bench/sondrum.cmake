# File utility: opening a large recording to the shown channel list, against loading it alone.
qz_bench(sondrum SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sondrum_bench.cpp LIBS qz_sondrum qz_data qz_ylfgen)

# sondrum's start: a process from its start to the first painted frame of its main window, against
# the minimal Qt Widgets window of the kavrel start benchmark started the same way.
qz_bench(sondrum_start_child
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sondrum_start_child.cpp ${CMAKE_CURRENT_SOURCE_DIR}/benchFirstFrame.h
            ${PROJECT_SOURCE_DIR}/programs/sondrum/sondrumStartup.cpp
            ${PROJECT_SOURCE_DIR}/programs/sondrum/sondrumStartup.h
    LIBS qz_sondrum qz_views qz_about qz_base_gui qz_localize_gui qz_localize qz_curvekit_widget qz_curvekit qz_data
         qz_widgets qz_base)
target_compile_definitions(bench_sondrum_start_child PRIVATE QZ_PROGRAM_VERSION="${PROJECT_VERSION}")
qz_bench(sondrum_startup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sondrum_startup_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/benchStartChild.h
    LIBS Qt6::Core)
add_dependencies(bench_sondrum_startup bench_sondrum_start_child bench_minimal_window_child)
