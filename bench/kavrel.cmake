# kavrel's start: from the start-up function to the first shown main window, against a minimal Qt
# Widgets window started the same way in the same run.
qz_bench(kavrel_startup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kavrel_startup_bench.cpp
    LIBS qz_kavrel qz_shell Qt6::Widgets)
