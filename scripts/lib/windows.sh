# The Windows build's dependencies and the Wine prefix that runs its programs;
# source it, do not run it. Used by scripts/test-windows and
# scripts/package-windows, from the clone's top folder.
#   windows_dependencies   the packages of `scripts/deps windows`, the pinned
#                          libvips from the npm registry, Highway and Qt built
#                          with MinGW-w64; exports OSTRELU_WINDOWS_PREFIX and
#                          OSTRELU_WINDOWS_QT, which the windows-mingw preset's
#                          toolchain searches
#   windows_prefix [DIR]   the Wine prefix DIR (build/wine), made if missing,
#                          with its fonts; exports WINEPREFIX

source scripts/lib/apt.sh

# The DLL package and the headers of the same libvips release: only these two
# versions match each other.
VIPS_NPM_VERSION=1.3.3

windows_dependencies() {
  scripts/deps windows </dev/null
  local root=$PWD
  windows_deps=$root/build/windows-deps
  mkdir -p "$windows_deps"
  _npm_unpack "@img/sharp-libvips-win32-x64@$VIPS_NPM_VERSION" libvips-win32-x64
  _npm_unpack "@img/sharp-libvips-dev@$VIPS_NPM_VERSION" libvips-dev

  # Libraries built from source with MinGW-w64 install into this prefix. To
  # add one, write a _build_NAME function that does nothing when its stamp is
  # current, and list it.
  export OSTRELU_WINDOWS_PREFIX=$windows_deps/prefix
  local dep
  for dep in highway; do "_build_$dep"; done

  # Qt is built once per machine and kept outside the clone.
  OSTRELU_WINDOWS_QT=$(scripts/build-windows-qt | tail -1)
  export OSTRELU_WINDOWS_QT
}

# Install scripts never run.
_npm_unpack() {  # _npm_unpack PACKAGE FOLDER
  local package=$1 folder=$windows_deps/$2 tarball
  [ "$(cat "$folder/.version" 2>/dev/null)" = "$package" ] && return 0
  mkdir -p "$windows_deps/npm"
  tarball=$windows_deps/npm/$(echo "${package#@}" | tr / -).tgz
  tarball=${tarball/@/-}
  if [ ! -f "$tarball" ]; then
    (cd "$windows_deps/npm" && npm pack --ignore-scripts --loglevel=error "$package" >/dev/null </dev/null)
  fi
  rm -rf "$folder"
  mkdir -p "$folder"
  tar xzf "$tarball" -C "$folder" --strip-components=1
  echo "$package" >"$folder/.version"
}

# Highway for the pixel loops, with its Debian patches: the release of it that
# this machine's Debian ships (the source of its libhwy-dev, less a binary-only
# rebuild's suffix), so Linux and Windows builds use the same Highway.
_build_highway() {
  local version
  version=$(apt-cache policy libhwy-dev | sed -n 's/^ *Candidate: *//p' | sed 's/+b[0-9]*$//')
  case $version in
    "" | "(none)") echo "this machine's apt sources have no libhwy-dev to take Highway's version from" >&2; return 1 ;;
  esac
  local stamp=$OSTRELU_WINDOWS_PREFIX/.highway
  [ "$(cat "$stamp" 2>/dev/null)" = "$version" ] && return 0
  echo "Building Highway $version with MinGW-w64"
  local source=$windows_deps/highway-src build=$windows_deps/highway-build
  apt_source "highway=$version" "$source"  # Debian's source package
  rm -rf "$build"
  cmake -S "$source" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$OSTRELU_WINDOWS_PREFIX" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_EXAMPLES=OFF -DHWY_ENABLE_CONTRIB=OFF \
    -DHWY_WARNINGS_ARE_ERRORS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" >/dev/null
  cmake --install "$build" >/dev/null
  echo "$version" >"$stamp"
}

windows_prefix() {
  export WINEPREFIX=$PWD/${1:-build/wine} WINEDEBUG=-all
  # No Mono and no Gecko: nothing here needs them, and nothing is downloaded.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix in $WINEPREFIX"
    wineboot --init </dev/null >/dev/null 2>&1
    wineserver -w
  fi
  # The Windows font folder starts empty. It gets what a Japanese Windows
  # keeps there, in the same kinds of files: Arial (its metric twin stands in
  # under the name every Windows has), the Japanese families in one TrueType
  # collection under MS Gothic's file name, and a colour-layer (COLR) emoji
  # font under Segoe UI Emoji's family and file name, made for the tests.
  local fonts=$WINEPREFIX/drive_c/windows/Fonts
  mkdir -p "$fonts"
  cp -u /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf "$fonts/arial.ttf"
  rm -f "$fonts/msgothic.ttf"  # an older prefix's single Japanese face
  cp -u /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc "$fonts/msgothic.ttc"
  if [ ! "$fonts/seguiemj.ttf" -nt tests/wine/emoji_font.py ]; then
    /usr/bin/python3 tests/wine/emoji_font.py "$fonts/seguiemj.ttf"
  fi
}
