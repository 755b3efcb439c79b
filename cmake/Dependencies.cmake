# System libraries from Debian. libcurl (FTP) is loaded at run time by the FTP transport on the
# first session, so only its headers are needed here; charset conversion uses glibc's iconv.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CURL REQUIRED libcurl)
target_include_directories(quorvel_lib PRIVATE ${CURL_INCLUDE_DIRS})
target_compile_options(quorvel_lib PRIVATE ${CURL_CFLAGS_OTHER})
target_link_libraries(quorvel_lib PUBLIC ${CMAKE_DL_LIBS})
# File checksums: OpenSSL's libcrypto on POSIX (libssl-dev, which libcurl's development package
# pulls in), BCrypt on Windows.
if(WIN32)
  target_link_libraries(quorvel_lib PUBLIC bcrypt)
else()
  pkg_check_modules(CRYPTO REQUIRED libcrypto)
  target_include_directories(quorvel_lib PRIVATE ${CRYPTO_INCLUDE_DIRS})
  target_link_libraries(quorvel_lib PUBLIC ${CRYPTO_LINK_LIBRARIES})
endif()
