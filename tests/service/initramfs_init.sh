#!/bin/busybox sh
# The initramfs's first process: loads the modules for the virtio disk and ext4, mounts the
# root file system and hands over to its systemd.
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
while read -r module; do insmod "/lib/modules/$module"; done </lib/modules/order
i=0
until [ -b /dev/vda ]; do
  i=$((i + 1))
  [ $i -le 200 ] || { echo "initramfs: no /dev/vda"; poweroff -f; }
  usleep 50000
done
mount -t ext4 -o rw /dev/vda /newroot || { echo "initramfs: cannot mount /dev/vda"; poweroff -f; }
umount /proc /sys
mount --move /dev /newroot/dev
exec switch_root /newroot /sbin/init
