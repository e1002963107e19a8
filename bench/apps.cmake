# App live-data blocks: values per second through the seismic and vibration decoders (beside
# widening the same floats into doubles), and what a block costs late in a long run against early.
qz_bench(apps
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/apps_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
    LIBS qz_apps qz_devices qz_data qz_base)
