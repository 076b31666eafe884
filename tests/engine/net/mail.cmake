# Mail: composing, and sending to a real STARTTLS SMTP server (aiosmtpd on Debian's Python).
find_program(ZC_OPENSSL_PROGRAM openssl REQUIRED)
zc_add_test(mail_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mail_message_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/mail_client_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/mail_smtp_server.cpp
  LIBS zc_net)
target_compile_definitions(mail_test PRIVATE ZC_SYSTEM_PYTHON="/usr/bin/python3"
                                             ZC_OPENSSL="${ZC_OPENSSL_PROGRAM}")
