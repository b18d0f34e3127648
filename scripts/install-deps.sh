#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when missing.
# This is the one place where the project's dependencies are named.
set -euo pipefail

PACKAGES=(
  cmake g++ ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libgoogle-glog-dev libgflags-dev libjsoncpp-dev
  libcurl4-openssl-dev libssl-dev libpugixml-dev zlib1g-dev libicu-dev
  curl openssl  # the tools that the benchmarks measure against
  clang-14 libclang-rt-14-dev  # the fuzz targets: clang and its libFuzzer (scripts/fuzz.sh)
  # Kerberos for the sign-in tests: a throwaway realm (KDC, kadmin.local, kinit) and the
  # GSS-API headers with which the test server checks the client's token.
  krb5-kdc krb5-admin-server krb5-user libkrb5-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
