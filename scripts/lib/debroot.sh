# Minimal Debian roots for the project's scripts; source it, do not run it.
# Needs root (debootstrap, chroot, mount).
#   debian_archives SUITE      "URI SUITE" lines: SUITE, its updates and its
#                              security archive, from this machine's own apt
#                              sources (whatever release this machine runs)
#   make_base_root SUITE DIR   debootstrap --variant=minbase into DIR, once
#   enter_root DIR             the mounts a desktop program and its tests need
#   leave_root DIR             every mount under DIR undone
#   in_root DIR COMMAND...     COMMAND inside DIR with a clean environment
#   in_root_apart DIR COMMAND... the same in a network namespace of its own

# This machine's Debian release, as a codename (bookworm, trixie).
host_codename() {
  (. /etc/os-release && echo "${VERSION_CODENAME:-}")
}

# The archives that this machine's apt reads, with the host's codename put
# in place of SUITE: the same mirrors serve every release. Read through apt
# itself, so one-line and deb822 sources alike are understood.
debian_archives() {
  local suite=$1 host uri release
  host=$(host_codename)
  [ -n "$host" ] || { echo "cannot tell this machine's Debian release" >&2; return 1; }
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(TARGET_OF)' |
    while read -r uri release target; do
      [ "$target" = deb ] || continue
      case $release in
        "$host") echo "${uri%/} $suite" ;;
        "$host"-updates) echo "${uri%/} $suite-updates" ;;
        "$host"-security) echo "${uri%/} $suite-security" ;;
      esac
    done | awk '!seen[$0]++'
}

make_base_root() {
  local suite=$1 dir=$2 mirror
  [ -e "$dir/.complete" ] && return 0
  mirror=$(debian_archives "$suite" | awk -v s="$suite" '$2 == s { print $1; exit }')
  [ -n "$mirror" ] || { echo "this machine's apt sources name no Debian archive" >&2; return 1; }
  echo "Making a minimal Debian $suite root with debootstrap in $dir (once)" >&2
  leave_root "$dir"
  rm -rf --one-file-system "$dir"
  mkdir -p "$(dirname "$dir")"
  debootstrap --variant=minbase "$suite" "$dir" "$mirror" >"$dir.debootstrap.log" 2>&1 ||
    { tail -n 20 "$dir.debootstrap.log" >&2; return 1; }
  debian_archives "$suite" | awk '{ print "deb " $1 " " $2 " main" }' >"$dir/etc/apt/sources.list"
  rm -f "$dir"/etc/apt/sources.list.d/*
  touch "$dir/.complete"
}

# Newest first, so that a mount hidden under a later one is reached too.
mounts_under() { awk -v r="$1/" 'index($2, r) == 1 { print $2 }' /proc/self/mounts | tac; }

leave_root() {
  local m
  for m in $(mounts_under "$(realpath -m "$1")"); do umount "$m" 2>/dev/null || umount -l "$m" || true; done
}

enter_root() {
  local dir
  dir=$(realpath "$1")
  leave_root "$dir"
  mount -t proc proc "$dir/proc"
  mount --rbind /dev "$dir/dev"
  mount --make-rslave "$dir/dev"
  mount -t tmpfs -o mode=1777 shm "$dir/dev/shm"
  mount -t tmpfs -o mode=1777 tmp "$dir/tmp"
  cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
}

in_root() {
  local dir=$1
  shift
  chroot "$dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive CI="${CI:-}" "$@"
}

# X displays listen on abstract sockets too, which a chroot does not separate:
# an Xvfb started inside the root would clash with one of the host's of the
# same number. With its own network namespace (loopback only, down), the root
# has displays of its own.
in_root_apart() {
  unshare --net -- bash -c "$(declare -f in_root); in_root \"\$@\"" - "$@"
}
