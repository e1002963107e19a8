# SFTP downloads against a real OpenSSH server, beside the sftp program (built with the tests).
if(TARGET qz_sshd_fixture)
    qz_bench(sftp
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sftp_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
        LIBS qz_sftp qz_devnet qz_base qz_sshd_fixture)
endif()
