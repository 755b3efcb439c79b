# Shared by the Windows scripts (sourced, not run): installs what the Windows build needs, builds
# its third-party parts with the MinGW-w64 toolchain and keeps them in a cache outside the clone,
# one folder per part and version, so that later runs on the same machine reuse them:
#   googletest-<version>/  GoogleTest from the sources that libgtest-dev installs
#   7zip-<version>/        7z.exe, a Windows 7-Zip console program from Debian's 7zip sources
#   curl-<version>/        libcurl.dll with Schannel (FTP and FTPS only) from Debian's curl sources
# The cache is QUORVEL_WINDOWS_CACHE, by default ~/.cache/quorvel-windows.

WIN_TRIPLE=x86_64-w64-mingw32
WIN_CACHE=${QUORVEL_WINDOWS_CACHE:-$HOME/.cache/quorvel-windows}
WIN_TOOLCHAIN="$PWD/cmake/mingw-w64-x86_64.cmake"
WINE=/usr/lib/wine/wine64
# Long third-party builds give way to the other work on the machine.
WIN_JOBS=$(nproc)
[ "$WIN_JOBS" -gt 2 ] && WIN_JOBS=2

win_log() { echo "== $*"; }

# Debian packages of the Windows build: the toolchain, Wine, and dpkg-source for the sources.
win_install_packages() {
  local packages=(g++-mingw-w64-x86-64-posix wine64 dpkg-dev libgtest-dev zip unzip
    make python3-pyftpdlib python3-openssl)
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  win_log "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 \
    --no-install-recommends "${missing[@]}"
}

# The version of a binary package that apt would install, the key of its source's cache folder.
win_candidate_version() {
  apt-cache policy "$1" | awk '/Candidate:/ {print $2}'
}

# Fetches and unpacks a Debian source package into $2 through a private apt configuration whose
# deb-src entries are copied from the system's deb entries; the system's own apt setup stays
# untouched.
win_fetch_source() {
  local package=$1 version=$2 into=$3
  local apt="$WIN_CACHE/apt"
  mkdir -p "$apt/lists/partial" "$apt/sources" "$apt/archives/partial"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" > "$apt/sources/$(basename "$f")"
  done
  if [ -e /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$apt/sources/system.list"
  fi
  local options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt/sources"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache::Archives=$apt/archives")
  apt-get "${options[@]}" update -qq
  rm -rf "$into" && mkdir -p "$into"
  (cd "$into" && apt-get "${options[@]}" source -qq "$package=$version" >/dev/null)
}

# Fails unless the .exe or .dll needs nothing but DLLs of Windows itself.
win_check_self_contained() {
  local imports
  imports=$($WIN_TRIPLE-objdump -p "$1" | awk '/DLL Name:/ {print tolower($3)}')
  local bad
  bad=$(echo "$imports" | grep -v -E '^(kernel32|user32|advapi32|shell32|ole32|oleaut32|gdi32|ws2_32|crypt32|bcrypt|secur32|msvcrt|wldap32|normaliz|iphlpapi|version|shlwapi|comctl32|comdlg32|uuid|psapi|api-ms-win-.*)\.dll$' || true)
  if [ -n "$bad" ]; then
    echo "$1 needs DLLs that Windows does not have: $bad" >&2
    return 1
  fi
}

win_build_googletest() {
  local version
  version=$(dpkg-query -W -f='${Version}' libgtest-dev)
  GTEST_PREFIX="$WIN_CACHE/googletest-$version"
  [ -e "$GTEST_PREFIX/.done" ] && return 0
  win_log "Building GoogleTest $version for Windows"
  local work="$WIN_CACHE/work/googletest"
  rm -rf "$work" "$GTEST_PREFIX"
  nice -n 10 cmake -S /usr/src/googletest -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$GTEST_PREFIX" \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
  nice -n 10 cmake --build "$work" -j "$WIN_JOBS" >/dev/null
  cmake --install "$work" >/dev/null
  rm -rf "$work"
  touch "$GTEST_PREFIX/.done"
}

win_build_7zip() {
  local version
  version=$(win_candidate_version 7zip)
  SEVENZIP_DIR="$WIN_CACHE/7zip-$version"
  [ -e "$SEVENZIP_DIR/.done" ] && return 0
  win_log "Building 7-Zip $version for Windows"
  local work="$WIN_CACHE/work/7zip"
  win_fetch_source 7zip "$version" "$work"
  local src
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  (cd "$src/CPP/7zip/Bundles/Alone2" &&
    nice -n 10 make -j "$WIN_JOBS" -f makefile.gcc IS_MINGW=1 DISABLE_RAR=1 \
      CC=$WIN_TRIPLE-gcc-posix CXX=$WIN_TRIPLE-g++-posix RC=$WIN_TRIPLE-windres \
      LDFLAGS_STATIC_2="-static -static-libgcc -static-libstdc++" >/dev/null)
  rm -rf "$SEVENZIP_DIR" && mkdir -p "$SEVENZIP_DIR"
  cp "$(find "$src/CPP/7zip/Bundles/Alone2" -name 7zz.exe | head -n 1)" "$SEVENZIP_DIR/7z.exe"
  cp "$src/DOC/License.txt" "$SEVENZIP_DIR/License.txt" 2>/dev/null || true
  win_check_self_contained "$SEVENZIP_DIR/7z.exe"
  rm -rf "$work"
  touch "$SEVENZIP_DIR/.done"
}

win_build_curl() {
  local version
  version=$(win_candidate_version libcurl4)
  CURL_PREFIX="$WIN_CACHE/curl-$version"
  [ -e "$CURL_PREFIX/.done" ] && return 0
  win_log "Building libcurl $version for Windows (Schannel)"
  local work="$WIN_CACHE/work/curl"
  win_fetch_source curl "$version" "$work"
  local src
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  rm -rf "$CURL_PREFIX"
  # FTP and FTPS (curl's FTP code needs its HTTP part too); Windows threads, not the MinGW
  # pthreads DLL; TLS through Windows' own Schannel and its certificate store, so nothing
  # but system DLLs is needed beside it.
  (cd "$src" && nice -n 10 ./configure -q --host=$WIN_TRIPLE --prefix="$CURL_PREFIX" \
    CC=$WIN_TRIPLE-gcc-posix LDFLAGS="-static-libgcc" ac_cv_header_pthread_h=no \
    --enable-shared --disable-static --with-schannel --without-openssl --without-gnutls \
    --disable-file --disable-ldap --disable-ldaps --disable-rtsp --disable-dict \
    --disable-telnet --disable-tftp --disable-pop3 --disable-imap --disable-smb --disable-smtp \
    --disable-gopher --disable-mqtt --disable-manual --disable-proxy --disable-ntlm \
    --disable-alt-svc --disable-hsts --disable-cookies --disable-unix-sockets \
    --without-zlib --without-brotli --without-zstd --without-libpsl --without-libidn2 \
    --without-nghttp2 --without-librtmp --without-libssh2 --without-libgsasl >/dev/null &&
    nice -n 10 make -j "$WIN_JOBS" -C lib >/dev/null &&
    make -C lib install >/dev/null && make -C include install >/dev/null &&
    make install-pkgconfigDATA >/dev/null)
  local dll
  dll=$(find "$CURL_PREFIX/bin" -name 'libcurl*.dll' | head -n 1)
  [ "$(basename "$dll")" = libcurl.dll ] || cp "$dll" "$CURL_PREFIX/bin/libcurl.dll"
  cp "$src/COPYING" "$CURL_PREFIX/COPYING"
  win_check_self_contained "$CURL_PREFIX/bin/libcurl.dll"
  rm -rf "$work"
  touch "$CURL_PREFIX/.done"
}

# Everything the Windows build and its tests need; sets GTEST_PREFIX, SEVENZIP_DIR, CURL_PREFIX.
win_prepare_thirdparty() {
  win_install_packages
  mkdir -p "$WIN_CACHE"
  win_build_googletest
  win_build_7zip
  win_build_curl
}

# A Linux path as the Windows programs under Wine see it (the root is drive Z:).
win_path() {
  echo "Z:$1" | tr / '\\'
}

# Cross-builds Quorvel.exe and the test program into $1, with libcurl.dll beside them.
win_cross_build() {
  local build=$1
  # -O2: GCC 12 warns falsely at -O3 inside the standard library.
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" -DQUORVEL_WERROR=ON \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_PREFIX_PATH="$GTEST_PREFIX;$CURL_PREFIX" \
    -DCMAKE_FIND_ROOT_PATH="$GTEST_PREFIX;$CURL_PREFIX" >/dev/null
  nice -n 5 cmake --build "$build" -j "$WIN_JOBS"
  cp "$CURL_PREFIX/bin/libcurl.dll" "$build/libcurl.dll"
}

# A Wine prefix of its own in $1/wine (made once, kept with the build folder); exports WINEPREFIX.
win_start_wine() {
  export WINEPREFIX="$1/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  WINESERVER=/usr/lib/wine/wineserver64
  if [ ! -e "$WINEPREFIX/.ready" ]; then
    rm -rf "$WINEPREFIX"
    "$WINE" wineboot -i >/dev/null 2>&1
    "$WINESERVER" -w
    touch "$WINEPREFIX/.ready"
  fi
}

# The registry value that the 7-Zip installer writes and Quorvel reads, for the 7-Zip built here.
win_set_archiver_path() {
  "$WINE" reg add 'HKCU\Software\7-Zip' /v Path /d "$(win_path "$SEVENZIP_DIR")\\" /f >/dev/null
}
