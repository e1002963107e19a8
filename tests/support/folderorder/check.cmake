# The test layers.FoldersFollowOrder: configures the small tree beside this script twice, in order
# (must succeed) and with a platform kit that includes from base/ (must fail and name the include).
# Arguments: -DQZ_CMAKE_DIR=<cmake folder of the tree> -DBINARY=<scratch folder>
#            -DGENERATOR=<generator> -DCXX=<C++ compiler>
set(source "${CMAKE_CURRENT_LIST_DIR}")
foreach(against IN ITEMS OFF ON)
    set(build "${BINARY}/${against}")
    file(REMOVE_RECURSE "${build}")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -S "${source}" -B "${build}" -G "${GENERATOR}"
                "-DCMAKE_CXX_COMPILER=${CXX}" "-DQZ_CMAKE_DIR=${QZ_CMAKE_DIR}" "-DQZ_AGAINST_ORDER=${against}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE out
        ERROR_VARIABLE err)
    if(against STREQUAL "OFF" AND NOT result EQUAL 0)
        message(FATAL_ERROR "The tree in folder order does not configure:\n${out}\n${err}")
    endif()
    if(against STREQUAL "ON")
        if(result EQUAL 0)
            message(FATAL_ERROR "A platform kit that includes from base/ was not refused:\n${out}")
        endif()
        string(REGEX REPLACE "[ \t\r\n]+" " " err_line "${err}")
        if(NOT err_line MATCHES "fo_kit \\(platform/\\): platform/kit/kit_up.cpp includes base/base.h \\(base/\\)")
            message(FATAL_ERROR "The refusal does not name the include:\n${err}")
        endif()
    endif()
endforeach()
message(STATUS "Configuring refuses a library placed against the folder order.")
