# Export writers on a generated recording: CSV beside numpy.savetxt, MATLAB and imc beside writing
# the raw arrays, in the same run.
qz_bench(exports
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/exports_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
    LIBS qz_data qz_ylfgen)
