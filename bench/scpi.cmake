# SCPI round trips against the device simulator (built with the tests).
if(TARGET qz_devsim_client)
    qz_bench(scpi
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scpi_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
        LIBS qz_scpi qz_devnet qz_devsim_client)
endif()
