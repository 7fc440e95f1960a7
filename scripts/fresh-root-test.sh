#!/usr/bin/env bash
# Runs a command in a clone of this repository's committed HEAD inside a brand-new minimal
# Debian 12 root (debootstrap --variant=minbase bookworm), as on a fresh machine: a package
# that scripts/install-deps.sh forgets fails here even when this machine happens to have it.
#
#   scripts/fresh-root-test.sh [COMMAND]        default COMMAND: ./build.sh test
#
# Needs root (debootstrap, chroot and bind mounts). The pristine root is made once and kept
# as a tarball outside the clone (QM_FRESH_ROOT_CACHE, default /var/cache/fresh-root), so
# later runs unpack it in seconds. The Debian mirror is the one this machine's apt uses.
# The public sample statements and schemas beside the clone (../shared) are copied in so
# that the tests which use them run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmd="${1:-./build.sh test}"
cache="${QM_FRESH_ROOT_CACHE:-/var/cache/fresh-root}"

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-root-test: needs root (debootstrap, chroot, mount)" >&2
  exit 2
fi

mirror() {
  local m
  m=$(grep -h -m1 -E '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | head -n1)
  [ -n "$m" ] || m=$(grep -h -m1 -E '^deb ' /etc/apt/sources.list 2>/dev/null | awk '{print $2}' | head -n1)
  echo "$m"
}

mkdir -p "$cache"
(
  flock 9
  if [ ! -f "$cache/pristine.tgz" ]; then
    command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >/dev/null
    m=$(mirror)
    if [ -z "$m" ]; then echo "fresh-root-test: no Debian mirror in this machine's apt sources" >&2; exit 2; fi
    echo "fresh-root-test: making a minimal Debian 12 root from $m (once)"
    rm -rf "$cache/root"
    if ! debootstrap --variant=minbase bookworm "$cache/root" "$m" >"$cache/debootstrap.log" 2>&1; then
      tail -n 20 "$cache/debootstrap.log" >&2
      echo "fresh-root-test: debootstrap failed" >&2
      exit 2
    fi
    tar -C "$cache/root" -czf "$cache/pristine.tgz.part" . && mv "$cache/pristine.tgz.part" "$cache/pristine.tgz"
    rm -rf "$cache/root"
  fi
) 9>"$cache/.lock"

work=$(mktemp -d /var/tmp/qm-fresh-root.XXXXXX)
root="$work/root"
mounts=(proc dev dev/pts sys tmp)
cleanup() {
  local m i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    m="$root/${mounts[$i]}"
    if mountpoint -q "$m" 2>/dev/null; then umount "$m" 2>/dev/null || umount -l "$m"; fi
  done
  # never delete through a mount that is still there
  if grep -q " $root/" /proc/mounts; then
    echo "fresh-root-test: mounts left under $root, not removing it" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

mkdir -p "$root"
tar -C "$root" -xzf "$cache/pristine.tgz"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mkdir -p "$root/work"
git clone -q "$PWD" "$root/work/src"
if [ -d ../shared ]; then
  mkdir -p "$root/work/shared"
  for d in fixtures schemas; do
    [ -d "../shared/$d" ] && cp -r "../shared/$d" "$root/work/shared/$d"
  done
fi
mount --bind /proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount --bind /sys "$root/sys"
mount -t tmpfs tmpfs "$root/tmp"

echo "fresh-root-test: running '$cmd' in a fresh Debian 12 root ($(git rev-parse --short HEAD))"
set +e
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c "cd /work/src && $cmd" </dev/null
rc=$?
set -e
echo "fresh-root-test: exit status $rc"
exit "$rc"
