#!/usr/bin/env bash
# Starts the services the test suite needs when they are installed but not running:
# the PostgreSQL cluster, with a role for the current user. Tests that need
# PostgreSQL read TABLARO_TEST_PG (see docs/testing.md) and skip when it is absent.
set -uo pipefail
SUDO=""
AS_PG=(runuser -u postgres --)
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; AS_PG=(sudo -u postgres); fi
if command -v pg_lsclusters >/dev/null 2>&1; then
  cluster=$(pg_lsclusters -h 2>/dev/null | head -n 1)
  if [ -n "$cluster" ]; then
    read -r ver name _port status _ <<<"$cluster"
    if [ "$status" != "online" ]; then
      $SUDO pg_ctlcluster "$ver" "$name" start || echo "warning: could not start PostgreSQL $ver/$name" >&2
    fi
    user=$(id -un)
    if ! "${AS_PG[@]}" psql -tAc "SELECT 1 FROM pg_roles WHERE rolname='$user'" 2>/dev/null | grep -q 1; then
      "${AS_PG[@]}" createuser -s "$user" 2>/dev/null || true
    fi
  fi
fi
exit 0
