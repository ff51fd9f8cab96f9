# wxWidgets through wx-config: the core links wxBase (+net) only, windows link the GUI libraries.
find_program(WX_CONFIG NAMES wx-config REQUIRED)

function(quorv_wx_target name libs)
    execute_process(COMMAND ${WX_CONFIG} --cxxflags ${libs} OUTPUT_VARIABLE cflags
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${WX_CONFIG} --libs ${libs} OUTPUT_VARIABLE ldflags
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(cflags UNIX_COMMAND "${cflags}")
    separate_arguments(ldflags UNIX_COMMAND "${ldflags}")
    set(incs "")
    set(opts "")
    foreach(f IN LISTS cflags)
        if(f MATCHES "^-I(.*)")
            list(APPEND incs "${CMAKE_MATCH_1}")
        else()
            list(APPEND opts "${f}")
        endif()
    endforeach()
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    # System includes: the toolkit's headers are not ours to keep -Wextra clean.
    target_include_directories(${name} SYSTEM INTERFACE ${incs})
    target_compile_options(${name} INTERFACE ${opts})
    target_link_libraries(${name} INTERFACE ${ldflags})
endfunction()

quorv_wx_target(wx::base "base,net")
quorv_wx_target(wx::gui "std,aui,net")
