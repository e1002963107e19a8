# QoS 0 publishing to a mosquitto broker on loopback, beside mosquitto_pub with the same payloads.
# The broker comes from the tests' peer helpers, so this benchmark exists where the tests are built.
if(TARGET qz_test_mosquitto)
    qz_bench(mqtt
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mqtt_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
        LIBS qz_mqtt qz_test_mosquitto)
    target_include_directories(bench_mqtt PRIVATE "${PROJECT_SOURCE_DIR}/tests")
endif()
