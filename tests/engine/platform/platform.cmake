zc_add_test(zc_platform_tests
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/address_test.cpp
                    ${CMAKE_CURRENT_LIST_DIR}/language_test.cpp
                    ${CMAKE_CURRENT_LIST_DIR}/platform_test.cpp
                    ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp
            LIBS zc_platform)
target_compile_definitions(zc_platform_tests PRIVATE ZC_EXPECTED_VERSION="${PROJECT_VERSION}")
