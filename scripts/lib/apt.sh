# Debian packages for the project's scripts; source it, do not run it.
#   apt_install PACKAGE...    installs those of the packages that are missing
#   apt_source PACKAGE=VERSION FOLDER
#                             fetches a Debian source package and unpacks it

# Installs, without a question and without reading standard input (CI=true, no
# terminal), those of the named packages that are not installed yet, and
# nothing else: without --no-install-recommends apt would add what they only
# recommend. Needs root or sudo without a password. Waits for a lock held by
# another apt. Speaks on standard error only, so that a script's output stays
# its own.
apt_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      sudo=(sudo -n)
    else
      echo "These packages are missing and installing them needs root (or sudo): ${missing[*]}" >&2
      return 1
    fi
  fi
  echo "Installing: ${missing[*]}" >&2
  local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
  "${apt[@]}" update -qq </dev/null >&2
  "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null >&2
}

# Debian's source package PACKAGE=VERSION unpacked (with its patches) into
# FOLDER. apt fetches it and checks it against the signed indexes of the
# system's own archives, read through a private copy of their entries with
# deb-src kept in apt/ beside FOLDER: the system's apt configuration is left as
# it is, and no root is needed. Needs dpkg-dev.
apt_source() {
  local apt
  apt=$(dirname "$(realpath -m "$2")")/apt
  local options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources.list.d"
                 -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache")
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/src"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources.list.d/$(basename "$f")"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt/sources.list.d/system.list"
  fi
  apt-get "${options[@]}" update -qq </dev/null
  (cd "$apt/src" && apt-get "${options[@]}" source -qq --download-only "$1" </dev/null)
  rm -rf "$2"
  dpkg-source -x "$apt/src/$(echo "${1%%=*}_${1#*=}" | sed 's/[0-9]*://').dsc" "$2" >/dev/null
}
