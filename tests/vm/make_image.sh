#!/usr/bin/env bash
# Builds what the guest boots: Debian's own kernel (fetched once with apt and cached in
# OUT_DIR/kernel, unpacked, never installed) and an initramfs with busybox, the given
# programs, every shared library they load, Qt's offscreen platform with its fonts, socat
# (which joins psu-sim to the USB gadget's serial end), and the USB serial modules with what
# this kernel's modules.dep (made here by depmod: the package ships none) says they need.
# usage: make_image.sh OUT_DIR PROGRAM...
set -euo pipefail
export LC_ALL=C
out=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The guest loads these (by modprobe, through modules.dep); their dependencies must be exactly
# the rest of the USB serial stack: the 8250 UART is built into Debian's kernel. dummy_hcd
# and the gadget modules make a CDC-ACM device inside the guest, which cdc-acm drives.
guest_modules="xhci-pci ftdi_sio dummy_hcd libcomposite usb_f_acm cdc-acm"
expected_closure="cdc-acm configfs dummy_hcd ftdi_sio libcomposite u_serial udc-core usb-common usb_f_acm usbcore usbserial xhci-hcd xhci-pci"

kernel=$out/kernel
fetch_kernel() {
  local package part release full module line file
  package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ {print $2; exit}')
  [ -n "$package" ] || { echo "make_image: apt knows no linux-image-amd64 (apt-get update first)" >&2; exit 1; }
  part=$kernel.part
  rm -rf "$part" && mkdir -p "$part"
  # As root, apt warns that its _apt user cannot write here; the download itself is fine.
  (cd "$part" && apt-get download -q "$package" 2>&1 | grep -v 'unsandboxed' >&2 || true)
  ls "$part"/*.deb >/dev/null || { echo "make_image: could not fetch $package" >&2; exit 1; }
  dpkg-deb -x "$part"/*.deb "$part/unpacked"
  release=$(ls "$part/unpacked/lib/modules")
  full=$part/unpacked/lib/modules/$release
  busybox depmod -b "$part/unpacked" "$release"
  mkdir -p "$part/lib/modules/$release"
  for module in $guest_modules; do
    line=$(grep -E "/${module//[-_]/[-_]}\\.ko[^:]*:" "$full/modules.dep") ||
      { echo "make_image: $release has no module $module" >&2; exit 1; }
    for file in ${line/:/}; do
      (cd "$full" && cp --parents "$file" "$part/lib/modules/$release/")
      grep -E "^${file//./\\.}:" "$full/modules.dep" >>"$part/lib/modules/$release/modules.dep.all"
    done
  done
  sort -u "$part/lib/modules/$release/modules.dep.all" >"$part/lib/modules/$release/modules.dep"
  rm "$part/lib/modules/$release/modules.dep.all"
  mv "$part/unpacked/boot/vmlinuz-$release" "$part/vmlinuz"
  echo "$release" >"$part/release"
  echo "$guest_modules" >"$part/modules"
  rm -rf "$part/unpacked" "$part"/*.deb
  rm -rf "$kernel" && mv "$part" "$kernel"
}
# A kernel cached with other modules is fetched again.
[ -s "$kernel/vmlinuz" ] && [ "$(cat "$kernel/modules" 2>/dev/null)" = "$guest_modules" ] || fetch_kernel
release=$(cat "$kernel/release")
closure=$(sed 's/:/ /' "$kernel/lib/modules/$release/modules.dep" | tr ' ' '\n' | grep . |
          sed 's|.*/||; s/\.ko.*//' | sort -u | tr '\n' ' ')
[ "$closure" = "$expected_closure " ] ||
  { echo "make_image: $release's USB serial modules are $closure, not $expected_closure" >&2; exit 1; }

root=$out/root
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,opt/meltrion}
cp /bin/busybox "$root/bin/busybox"
install -m 755 "$here/guest_init.sh" "$root/init"
cp -r "$kernel/lib" "$root/"

# A file and everything the loader pulls in with it, each at its own path.
copy_with_libraries() {
  local file lib
  for file in "$@"; do
    [ -e "$root$file" ] || cp -L --parents "$file" "$root"
    for lib in $(ldd "$file" | awk '/=> \// {print $3} /^[[:space:]]*\/[^ ]*ld-linux/ {print $1}'); do
      [ -e "$root$lib" ] || cp -L --parents "$lib" "$root"
    done
  done
}

for program in "$@"; do
  copy_with_libraries "$program"
  rm -f "$root$program"
  # Debug information only makes the image larger; nobody debugs inside the guest.
  strip --strip-debug -o "$root/opt/meltrion/$(basename "$program")" "$program"
done

offscreen=$(find /usr/lib -path '*/qt6/plugins/platforms/libqoffscreen.so' | head -n1)
[ -n "$offscreen" ] || { echo "make_image: no Qt offscreen platform plugin" >&2; exit 1; }
copy_with_libraries "$offscreen"
copy_with_libraries "$(command -v socat)"
cp -r --parents /etc/fonts /usr/share/fonts/truetype/dejavu "$root"

(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null) >"$out/initrd.cpio.part"
mv "$out/initrd.cpio.part" "$out/initrd.cpio"
cp "$kernel/vmlinuz" "$out/vmlinuz"
