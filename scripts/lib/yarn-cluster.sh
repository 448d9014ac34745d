#!/usr/bin/env bash
# Runs the connector's job on a YARN mini cluster (com.halvoren.connector.demo.Demo),
# started in new mount, network and UTS namespaces by scripts/demo and tests/yarn/check_yarn.sh:
# loopback only (the application master and the shuffle handler bind every interface), a host
# name of its own and one for each NodeManager, private /tmp, and the stand-in wallet
# installation faked for both platforms, so the container JVMs see it and the host sees nothing.
# The files it is given may lie anywhere, under the host's /tmp too (a checkout, a Maven
# repository or a home directory there).
#
#   unshare --mount --net --uts --pid --fork --mount-proc [--user --map-root-user] -- \
#       scripts/lib/yarn-cluster.sh \
#       STANDIN_CLI STANDIN_X8664 STANDIN_I386 JDK CLASSPATH [DRIVER OPTION]...
#
# The wallet (its installation and its store) lives on a tmpfs in the namespace's own /var/lib,
# the cluster on a tmpfs on the namespace's /tmp, which the disk scan searches whole. The host's
# /tmp stays reachable at /var/lib/cofferlink-host-tmp, outside the scan, and every argument
# that names a file under it is rewritten to name it there. The driver's options follow
# (--record, --checks, --i386-java-home, --step). Exits with the driver's status.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=$1 standin_x8664=$2 standin_i386=$3 jdk=$4 classpath=$5
shift 5
wallet=/var/lib/cofferlink-wallet
host_tmp=/var/lib/cofferlink-host-tmp
cluster=/tmp/cofferlink-yarn

now_ms() {
    local microseconds=${EPOCHREALTIME//[!0-9]/}
    echo $((microseconds / 1000))
}
start=$(now_ms)
echo "> Inside: loopback up (no other network), host name cofferlink-yarn, the faked wallet"
mount --make-rprivate /
ip link set lo up
hostname cofferlink-yarn
# shellcheck source=scripts/lib/demo-wallet.sh
. "$here/demo-wallet.sh"
# shellcheck source=scripts/lib/user-namespace.sh
. "$here/user-namespace.sh"
fake_wallet_installation "$wallet" "$cli" "suselinux-x8664=$standin_x8664" \
    "suselinux-i386=$standin_i386"
add_demo_items "$wallet/store"
# Hadoop resolves its own host name: give it the loopback address. Each NodeManager has a host
# of its own (the driver's Cluster.host), on an address of its own of the loopback network, as
# on a real cluster: a task asked for on one node's host runs there and nowhere else.
{
    printf '127.0.0.1 localhost cofferlink-yarn\n::1 localhost\n'
    for node in 1 2 3; do
        printf '127.0.1.%s node%s\n' "$node" "$node"
    done
} >"$wallet/hosts"
mount --bind "$wallet/hosts" /etc/hosts
# The JVMs' performance data and anything else written to /tmp stays in the namespace. The
# host's /tmp is bound elsewhere first: the class path, the JDKs and the wallet's files may lie
# in it, and the container JVMs are started with the driver's class path.
mkdir "$host_tmp"
mount --rbind /tmp "$host_tmp"
mount -t tmpfs -o mode=1777 cofferlink-yarn-tmp /tmp

# outside_tmp PATH: PATH as it is reached now, when it lay under the host's /tmp.
outside_tmp() {
    case $1 in
        /tmp | /tmp/*) printf '%s\n' "$host_tmp${1#/tmp}" ;;
        *) printf '%s\n' "$1" ;;
    esac
}
jdk=$(outside_tmp "$jdk")
IFS=: read -r -a entries <<<"$classpath"
classpath=
for entry in "${entries[@]}"; do
    classpath+=${classpath:+:}$(outside_tmp "$entry")
done
options=()
for option in "$@"; do
    options+=("$(outside_tmp "$option")")
done
mkdir -p "$cluster/tmp-client"
cd "$cluster"
mapfile -t trust < <(user_namespace_trust_options)
setup=$(($(now_ms) - start))

exec "$jdk/bin/java" -Xmx768m -XX:+UseSerialGC -XX:TieredStopAtLevel=1 "${trust[@]}" \
    -Djava.io.tmpdir="$cluster/tmp-client" -Dcofferlink.demo.log="$cluster/cluster.log" \
    -Dlog4j.configuration=cofferlink-demo-log4j.properties \
    -cp "$classpath" com.halvoren.connector.demo.Demo \
    --work "$cluster" --wallet-store "$wallet/store" --scan /tmp \
    "${options[@]}" --step "Namespaces, the faked wallet installation and its items=$setup"
