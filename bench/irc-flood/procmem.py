"""A process's memory as the kernel counts it: resident, proportional and unique sizes, and resident by mapping."""
import os


def rollup_kib(pid):
    """{"rss", "pss", "uss"} in KiB, from smaps_rollup; USS is the private pages, clean and dirty."""
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            key, _, rest = line.partition(":")
            parts = rest.split()
            if len(parts) == 2 and parts[1] == "kB":
                fields[key] = int(parts[0])
    return {"rss": fields["Rss"], "pss": fields["Pss"], "uss": fields["Private_Clean"] + fields["Private_Dirty"]}


def mappings_kib(pid):
    """{name: resident KiB} with each file's mappings added up; anonymous mappings as [anon], [heap], [stack]."""
    sizes = {}
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            first = line.split(None, 5)
            if first and "-" in first[0] and not first[0].endswith(":"):
                name = first[5].strip() if len(first) > 5 else "[anon]"
            elif first and first[0] == "Rss:":
                sizes[name] = sizes.get(name, 0) + int(first[1])
    return sizes


GROUPS = (("Qt", ("libQt6",)), ("ICU", ("libicu",)), ("GL", ("libGL", "libEGL", "libGLX", "libGLdispatch", "xcbglintegrations", "libxcb-glx", "libdrm", "libgbm")),
          ("fonts", (".ttf", ".otf", ".ttc", ".pcf", "fontconfig/")), ("heap", ("[heap]",)),
          ("anonymous", ("[anon]", "[stack]")))


def grouped_kib(sizes):
    """The mappings in a few groups: Qt, ICU, the GL stack, font files, heap, anonymous, other libraries, the rest."""
    groups = {}
    for name, kib in sizes.items():
        group = next((g for g, marks in GROUPS if any(m in name for m in marks)), None)
        if group is None:
            group = "other libraries" if ".so" in os.path.basename(name) else "the rest"
        groups[group] = groups.get(group, 0) + kib
    return groups


def thread_names(pid):
    names = []
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                names.append(f.read().strip())
        except FileNotFoundError:
            pass
    return names
