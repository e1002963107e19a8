# Data math: resampling an XY channel of 10 million samples, beside numpy.interp of the same points.
qz_bench(datamath
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/datamath_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
    LIBS qz_data)
