# kavrel's start: a process from its start to the first painted frame of its main window, against a minimal Qt
# Widgets window started the same way (each a child program of the benchmark).
qz_bench(kavrel_start_child SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kavrel_start_child.cpp ${CMAKE_CURRENT_SOURCE_DIR}/benchFirstFrame.h
    LIBS qz_kavrel qz_shell qz_devices Qt6::Widgets)
qz_bench(minimal_window_child SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/minimal_window_child.cpp ${CMAKE_CURRENT_SOURCE_DIR}/benchFirstFrame.h
    LIBS Qt6::Widgets)
qz_bench(kavrel_startup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kavrel_startup_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/benchStartChild.h
    LIBS Qt6::Core)
add_dependencies(bench_kavrel_startup bench_kavrel_start_child bench_minimal_window_child)
