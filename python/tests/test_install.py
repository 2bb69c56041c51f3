"""The package installed by cmake --install and by pip imports and finds its cellsim."""
import os
import re
import shutil
import subprocess
import sys

import pytest

from conftest import ROOT, build_dir, clean_env

CHECK = (
    "import cellsim, sys; print(cellsim.__file__); print(cellsim.find_binary()); "
    "print(cellsim.open(sys.argv[1]).points(metric='blocking probability')['mean'].tolist())"
)


def expected_means(campaign):
    import cellsim

    return str(cellsim.open(campaign).points(metric="blocking probability")["mean"].tolist())


def python_dir():
    cache = build_dir() / "CMakeCache.txt"
    if not cache.is_file():
        pytest.skip(f"no build tree at {build_dir()}")
    m = re.search(r"^CELLSIM_PYTHON_DIR:\w+=(.*)$", cache.read_text(), flags=re.M)
    assert m, "CELLSIM_PYTHON_DIR missing from the CMake cache"
    return m.group(1)


def test_cmake_install(campaign, tmp_path):
    d = python_dir()
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(build_dir()), "--prefix", str(prefix)], check=True,
                   stdout=subprocess.DEVNULL)
    package = prefix / d / "cellsim"
    assert (package / "__init__.py").is_file()
    out = subprocess.run([sys.executable, "-c", CHECK, str(campaign)], env=clean_env(PYTHONPATH=str(prefix / d)),
                         cwd=tmp_path, check=True, stdout=subprocess.PIPE, text=True).stdout.splitlines()
    # Beside no checkout and with no cellsim on PATH: the prefix's own program.
    assert out[0].startswith(str(package)) and out[1] == str(prefix / "bin" / "cellsim")
    assert out[2] == expected_means(campaign)
    if sys.executable == "/usr/bin/python3" and any(p.endswith("dist-packages") for p in sys.path):
        # Debian's python3 reads this directory under /usr/local: no path to set.
        assert f"/usr/local/{d}" in sys.path


def test_pip_install(campaign, tmp_path):
    if subprocess.run([sys.executable, "-m", "pip", "--version"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        pytest.skip("pip is not installed for " + sys.executable)
    pytest.importorskip("setuptools")
    source = tmp_path / "python"
    shutil.copytree(ROOT / "python", source, ignore=shutil.ignore_patterns("__pycache__", "tests"))
    target = tmp_path / "site"
    subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-cache-dir", "--no-build-isolation",
                    "--no-deps", "--no-index", "--target", str(target), str(source)], check=True, env=clean_env())
    binary = str(build_dir() / "cli" / "cellsim")
    out = subprocess.run([sys.executable, "-c", CHECK, str(campaign)],
                         env=clean_env(PYTHONPATH=str(target), CELLSIM=os.environ.get("CELLSIM", binary)),
                         cwd=tmp_path, check=True, stdout=subprocess.PIPE, text=True).stdout.splitlines()
    assert out[0].startswith(str(target / "cellsim"))
    assert out[2] == expected_means(campaign)


def test_cmake_install_to_the_user_base(campaign, tmp_path):
    """A prefix that is python3's user base (~/.local): the package goes to
    the user site directory, which python3 reads without a path set."""
    python_dir()  # a build tree is there
    base = tmp_path / "home" / ".local"
    base.mkdir(parents=True)
    env = clean_env(PYTHONUSERBASE=str(base))
    subprocess.run(["cmake", "--install", str(build_dir()), "--prefix", str(base)], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    out = subprocess.run([sys.executable, "-c", CHECK, str(campaign)], env=env, cwd=tmp_path, check=True,
                         stdout=subprocess.PIPE, text=True).stdout.splitlines()
    assert out[0].startswith(str(base / "lib")) and out[1] == str(base / "bin" / "cellsim")
    assert out[2] == expected_means(campaign)
