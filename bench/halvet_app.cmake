# The framework app's read of a large configuration from the device simulator, beside a python3
# socket client fetching and decoding the same reply; the SSH shell's output beside ssh's own
# (both built with the tests).
if(TARGET qz_devsim_client)
    find_package(nlohmann_json REQUIRED)
    qz_bench(halvet_app
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/halvet_app_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
        LIBS qz_halvet_app qz_halvet qz_devices qz_scpi qz_devnet qz_base qz_devsim_client nlohmann_json::nlohmann_json)
endif()
if(TARGET qz_sshd_fixture)
    qz_bench(ssh
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ssh_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
        LIBS qz_ssh qz_sftp qz_devnet qz_base qz_sshd_fixture)
endif()
# The CAN frame capture through the SSH shell beside ssh's own output of the same lines.
if(TARGET qz_sshd_fixture)
    qz_bench(cancapture
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cancapture_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/benchMemory.h
        LIBS qz_halvet_gui qz_ssh qz_sftp qz_devnet qz_base qz_sshd_fixture Qt6::Widgets)
endif()
