# One interface target with the warnings and defines that every target of the project uses.
add_library(korvane_options INTERFACE)
target_include_directories(korvane_options INTERFACE ${PROJECT_SOURCE_DIR}
    ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${PROJECT_BINARY_DIR}/generated/korvane_version.h
    @ONLY)
# The log sink names the function and line of every message, in every build type.
target_compile_definitions(korvane_options INTERFACE
    QT_MESSAGELOGCONTEXT
    QT_DEPRECATED_WARNINGS)
if(MSVC)
    target_compile_options(korvane_options INTERFACE /W4 /utf-8 /permissive-)
    if(KORVANE_WERROR)
        target_compile_options(korvane_options INTERFACE /WX)
    endif()
else()
    target_compile_options(korvane_options INTERFACE -Wall -Wextra -Wpedantic)
    if(KORVANE_WERROR)
        target_compile_options(korvane_options INTERFACE -Werror)
    endif()
endif()
