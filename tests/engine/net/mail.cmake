# Mail: composing, and sending to a real STARTTLS SMTP server (aiosmtpd on Debian's Python).
zc_add_test(mail_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mail_message_test.cpp LIBS zc_net)
