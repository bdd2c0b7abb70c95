#!/usr/bin/env bash
# mmdebstrap's customize hook: Debian's kernel, fetched with apt and unpacked (not installed,
# so no initramfs tool comes with it) into the root file system at ROOT: /boot/vmlinuz and
# only the modules this guest loads (virtio disk, ext4, the USB host and serial drivers), with
# depmod's tables so that udev loads the adapters' drivers when they are plugged in.
# usage: kernel_hook.sh ROOT
set -euo pipefail
root=$1
package=$(chroot "$root" apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ {print $2; exit}')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# As root, apt warns that its _apt user cannot write there; the download itself is fine.
chroot "$root" sh -c "cd /tmp && apt-get download -q $package" 2>&1 | grep -v unsandboxed >&2 || true
dpkg-deb -x "$root"/tmp/linux-image-*.deb "$work/unpacked"
rm "$root"/tmp/linux-image-*.deb
release=$(ls "$work/unpacked/lib/modules")
from=$work/unpacked/lib/modules/$release
to=$root/lib/modules/$release
mkdir -p "$to"
cp "$from"/modules.builtin "$from"/modules.builtin.modinfo "$from"/modules.order "$to/"
(cd "$from" && cp -r --parents kernel/drivers/usb kernel/drivers/virtio kernel/drivers/block/virtio_blk.ko \
   kernel/fs/ext4 kernel/fs/jbd2 kernel/fs/mbcache.ko kernel/lib kernel/crypto kernel/arch/x86/crypto "$to/")
chroot "$root" depmod "$release"
install -D "$work/unpacked/boot/vmlinuz-$release" "$root/boot/vmlinuz"
