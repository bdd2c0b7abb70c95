#!/usr/bin/env bash
# Builds the Debian 12 system that the service test boots, into OUT_DIR, in two cached layers:
#   base.tar    mmdebstrap's root file system: systemd, udev and the package's dependencies,
#               with Debian's kernel unpacked into it (only the modules this machine needs);
#               kept in ~/.cache/meltrion/service-base, rebuilt when the list of packages or
#               this script changes, or once it is a week old.
#   system.img  the base with the project's package installed by dpkg -i (its maintainer
#               scripts run) and the guest's checks; an ext4 image, rebuilt when the package,
#               the checks or the base change. Beside it the kernel and a busybox initramfs
#               that mounts it.
# usage: make_system.sh OUT_DIR CPACK_CONFIG GUEST_FILES_DIR
set -euo pipefail
export LC_ALL=C
out=$1
cpack_config=$2
guest_files=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== cpack -G DEB"
cpack -G DEB --config "$cpack_config" -B "$scratch/deb" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/deb/*.deb)

# The package's dependencies by name (the first of each set of alternatives), for the base.
dependencies=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/ //g' | grep . | sort -u)
packages=$(printf '%s\n' systemd systemd-sysv udev kmod $dependencies | sort -u | paste -sd,)
base_key=$( (cat "$0" "$here/kernel_hook.sh"; echo "$packages") | sha256sum | cut -c1-16)
# The base depends on nothing built here: it is kept with the project's other downloads, outside
# the build tree, so that a fresh clone does not fetch it again. A week old, it is made anew,
# with Debian's updates since.
base=${XDG_CACHE_HOME:-$HOME/.cache}/meltrion/service-base
mkdir -p "$base"
if [ "$(cat "$base/base.key" 2>/dev/null)" != "$base_key" ] || [ ! -e "$base/base.tar" ] ||
   [ -n "$(find "$base/base.tar" -mtime +6)" ]; then
  echo "== mmdebstrap bookworm: $packages"
  rm -f "$base/base.key"
  # Documentation and translations only make the image larger; nobody reads them in the guest.
  mmdebstrap --variant=apt --include="$packages" \
    --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-include=/usr/share/doc/*/copyright' \
    --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/locale/*' \
    --dpkgopt='path-exclude=/usr/share/qt6/translations/*' \
    --customize-hook="$here/kernel_hook.sh \"\$1\"" \
    --format=tar bookworm "$base/base.tar.$$" http://deb.debian.org/debian </dev/null
  mv "$base/base.tar.$$" "$base/base.tar"
  echo "$base_key" >"$base/base.key"
fi

# The package's content, not its bytes: cpack stamps every build with the time.
dpkg-deb -R "$deb" "$scratch/unpacked"
deb_content=$(cd "$scratch/unpacked" && find . -printf '%M %u %g %p %l\n' | sort &&
              find . -type f -print0 | sort -z | xargs -0 sha256sum)
system_key=$( (echo "$base_key"; stat -c %Y "$base/base.tar"; echo "$deb_content"; cat "$guest_files"/*) |
              sha256sum | cut -c1-16)
if [ "$(cat "$out/system.key" 2>/dev/null)" = "$system_key" ]; then
  echo "== the system image is up to date"
  exit 0
fi
echo "== dpkg -i ${deb##*/} into the base"
rm -f "$out/system.key"
root=$scratch/root
mkdir "$root"
tar -C "$root" -xf "$base/base.tar"
cp "$deb" "$root/tmp/meltrion.deb"
chroot "$root" dpkg -i /tmp/meltrion.deb
rm "$root/tmp/meltrion.deb"
# The checks run once the system is up, at every boot, with their output on the second
# serial port; a root shell on the console helps whoever debugs a failed run.
install -D -m 755 "$guest_files/service_checks.sh" "$root/usr/local/lib/meltrion-checks/service_checks.sh"
install -D -m 644 "$guest_files/meltrion-checks.service" "$root/etc/systemd/system/meltrion-checks.service"
ln -s /etc/systemd/system/meltrion-checks.service "$root/etc/systemd/system/multi-user.target.wants/"
echo meltrion-guest >"$root/etc/hostname"
chroot "$root" passwd -d root >/dev/null

release=$(ls "$root/lib/modules")
echo "== initramfs for $release"
initramfs=$scratch/initramfs
mkdir -p "$initramfs"/{bin,dev,proc,sys,newroot,lib/modules}
cp /bin/busybox "$initramfs/bin/busybox"
install -m 755 "$here/initramfs_init.sh" "$initramfs/init"
# The modules that mounting the root needs, in the order modprobe would load them.
for module in $(chroot "$root" modprobe -a -S "$release" --show-depends virtio_pci virtio_blk ext4 |
                awk '$1 == "insmod" {print $2}'); do
  [ -e "$initramfs/lib/modules/${module##*/}" ] && continue
  cp "$root$module" "$initramfs/lib/modules/"
  echo "${module##*/}" >>"$initramfs/lib/modules/order"
done
(cd "$initramfs" && find . | busybox cpio -o -H newc 2>/dev/null) >"$out/initrd.cpio"
cp "$root/boot/vmlinuz" "$out/vmlinuz"

echo "== ext4 image"
rm -f "$out/system.img"
mkfs.ext4 -q -L meltrion-guest -d "$root" "$out/system.img" 1536M
echo "$system_key" >"$out/system.key"
