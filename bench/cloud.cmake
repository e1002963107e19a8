# Reading a cloud server's device list of 10,000 devices, and a reload of 20,000 beside its first read.
find_package(pugixml REQUIRED)
qz_bench(cloud
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cloud_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
    LIBS qz_cloud qz_base pugixml::pugixml)
