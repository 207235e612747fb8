#!/usr/bin/env python3
"""Makes the portable zip and the NSIS installer of the Windows build from its installed tree.

    make-packages.py STAGE NSI_TEMPLATE EPOCH ZIP SETUP

STAGE is the installed tree (its folder name is the zip's top folder). Both packages are
reproducible: files in byte order of their names, every time set to EPOCH (the release),
no owner or build time recorded; the same tree gives the same bytes.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

# Written by the installer itself (the record keeps the versions of data files it keeps).
GENERATED = {"data-versions"}
# Installed only when no newer one is there (the installer's KeepNewerData).
DATA_FILES = {"units.dat": "$KeepUnits", "terms.dat": "$KeepTerms"}


def tree_files(stage):
    files = []
    for root, dirs, names in os.walk(stage):
        dirs.sort()
        for name in names:
            files.append(os.path.relpath(os.path.join(root, name), stage).replace(os.sep, "/"))
    return sorted(files, key=lambda p: p.encode())


def make_zip(stage, files, epoch, out):
    stamp = time.gmtime(epoch)[:6]
    top = os.path.basename(os.path.normpath(stage))
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for rel in files:
            info = zipfile.ZipInfo(f"{top}/{rel}", date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # MS-DOS: no Unix owner or mode bits
            info.external_attr = 0x20  # archive attribute
            with open(os.path.join(stage, rel), "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, out)


def nsis_path(rel):
    return rel.replace("/", "\\")


def make_installer(stage, files, template, epoch, out):
    install, uninstall = [], []
    folders = set()
    current = None
    for rel in files:
        if rel in GENERATED:
            continue
        folder = os.path.dirname(rel)
        if folder != current:
            target = "$INSTDIR\\" + nsis_path(folder) if folder else "$INSTDIR"
            install.append(f'    SetOutPath "{target}"')
            current = folder
        source = os.path.join(os.path.abspath(stage), rel)
        line = f'    File "{source}"'
        if rel in DATA_FILES:
            line = f'    ${{If}} {DATA_FILES[rel]} == 0\n    {line}\n    ${{EndIf}}'
        install.append(line)
        uninstall.append(f'    Delete "$INSTDIR\\{nsis_path(rel)}"')
        while folder:
            folders.add(folder)
            folder = os.path.dirname(folder)
    install.append('    SetOutPath "$INSTDIR"')
    for folder in sorted(folders, key=lambda p: (-p.count("/"), p.encode())):
        uninstall.append(f'    RMDir "$INSTDIR\\{nsis_path(folder)}"')

    with open(template, encoding="utf-8") as f:
        script = f.read()
    script = script.replace(";;MORVEX_INSTALL_FILES;;", "\n".join(install))
    script = script.replace(";;MORVEX_UNINSTALL_FILES;;", "\n".join(uninstall))
    with tempfile.TemporaryDirectory() as work:
        nsi = os.path.join(work, "installer.nsi")
        with open(nsi, "w", encoding="utf-8") as f:
            f.write(script)
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch), TZ="UTC", LC_ALL="C")
        tmp = os.path.abspath(out) + ".tmp"
        subprocess.run(["makensis", "-V2", "-INPUTCHARSET", "UTF8", f"-XOutFile {tmp}", nsi], check=True, env=env)
        os.replace(tmp, out)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    stage, template, epoch, zip_out, setup_out = sys.argv[1:]
    epoch = int(epoch)
    if shutil.which("makensis") is None:
        sys.exit("makensis not found: run scripts/windows/install-deps.sh")
    files = tree_files(stage)
    for required in ("morvextools.exe", "morvex.exe", "morvex-update.exe", "units.dat", "terms.dat"):
        if required not in files:
            sys.exit(f"the installed tree has no {required}")
    make_zip(stage, files, epoch, zip_out)
    make_installer(stage, files, template, epoch, setup_out)


if __name__ == "__main__":
    main()
