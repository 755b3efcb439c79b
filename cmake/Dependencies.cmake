# System libraries from Debian: libcurl for FTP. Charset conversion uses glibc's iconv.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(quorvel_lib PUBLIC PkgConfig::CURL)
