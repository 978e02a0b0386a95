# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# tallomir_add_qtest(name SOURCES ... [LIBS ...] [ENV ...])
# A QtTest executable linked against the program's code and registered with CTest. Widget tests
# run on Qt's offscreen platform unless ENV names another.
function(tallomir_add_qtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE tallomir_app Qt6::Test ${T_LIBS})
    tallomir_warnings(${name})
    # Qt 6.8's QTRY_* macros with their narrowing to int written out (see the header).
    target_compile_options(${name} PRIVATE
                           "SHELL:-include ${PROJECT_SOURCE_DIR}/tests/support/QtTryMacros.h")
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}"
                                            TIMEOUT 300)
endfunction()
