# One cycle of the settings page's value collector over 1,000 channels against the device
# simulator, beside 1,000 plain round trips of a python3 socket client on the same replies (built
# with the tests).
if(TARGET qz_devsim_client)
    find_package(nlohmann_json REQUIRED)
    qz_bench(halvet_gui
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/halvet_gui_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
        LIBS qz_halvet_gui qz_halvet_app qz_halvet qz_devices qz_scpi qz_devnet qz_base qz_devsim_client
             nlohmann_json::nlohmann_json)
endif()
