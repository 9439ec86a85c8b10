#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The release files of this tree, built by scripts/release into OUTDIR (the
# first build that the reproducibility and package tests look at):
#   release_build.sh SOURCE_DIR OUTDIR
# Skipped (77), saying which, when a Debian tool the release needs is missing.
set -euo pipefail
source_dir=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=release_tools.sh
source "$here/release_tools.sh"
release_tools_present
release_checkout "$source_dir"
start=$SECONDS
"$source_dir/scripts/release" "$out"
echo "release_build: $((SECONDS - start)) s"
