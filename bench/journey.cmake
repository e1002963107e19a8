# The steps of the workstation's first-start journey against the device simulator (built with the
# tests and their journeys).
if(TARGET qz_journey_kavrel)
    qz_bench(journey_first_start
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/journey_first_start_bench.cpp
        LIBS qz_journey_kavrel qz_device_forms qz_widgets qz_devsim_client Qt6::Widgets)
    target_include_directories(bench_journey_first_start PRIVATE "${PROJECT_SOURCE_DIR}/tests")
endif()
