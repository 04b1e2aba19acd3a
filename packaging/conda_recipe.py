"""The conda recipe's meta.yaml as conda-build reads it, without conda:
    python3 conda_recipe.py META_YAML KEY...
renders META_YAML with Jinja2 (conda-build's functions that the recipe calls stand in as
placeholders: the packages they name are conda's, not this machine's), parses it as YAML, and
prints the value at each dotted KEY (package.version, test.commands) as NUL-terminated items,
one for a scalar, one per entry for a list. A recipe with selectors (# [linux]), a Jinja name
that is not defined here, YAML that does not parse or a KEY that is missing is an error: the
message names the file and what was wrong, and the status is 1.

Debian: python3-jinja2, python3-yaml.
"""

import re
import sys

import jinja2
import yaml

SELECTOR = re.compile(r"#\s*\[[^\]]*\]\s*$")


def compiler(language):
    return f"{language}-compiler"


def stdlib(language):
    return f"{language}-stdlib"


def pin_subpackage(name, max_pin="x.x.x.x.x.x", exact=False):
    return f"{name} (pinned {'exactly' if exact else 'to ' + max_pin})"


def render(path):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    for number, line in enumerate(text.splitlines(), 1):
        if SELECTOR.search(line):
            raise ValueError(f"line {number}: selectors are not rendered here: {line.strip()!r}")
    environment = jinja2.Environment(undefined=jinja2.StrictUndefined, keep_trailing_newline=True)
    template = environment.from_string(text)
    rendered = template.render(compiler=compiler, stdlib=stdlib, pin_subpackage=pin_subpackage)
    return yaml.safe_load(rendered)


def lookup(recipe, key):
    value = recipe
    for part in key.split("."):
        if not isinstance(value, dict) or part not in value:
            raise ValueError(f"no {key!r} in the recipe")
        value = value[part]
    items = value if isinstance(value, list) else [value]
    for item in items:
        if not isinstance(item, (str, int, float)):
            raise ValueError(f"{key!r} holds {item!r}, not text")
    return [str(item) for item in items]


def main():
    if len(sys.argv) < 3:
        print("usage: conda_recipe.py META_YAML KEY...", file=sys.stderr)
        return 2
    path = sys.argv[1]
    try:
        recipe = render(path)
        values = [item for key in sys.argv[2:] for item in lookup(recipe, key)]
    except (OSError, ValueError, jinja2.TemplateError, yaml.YAMLError) as error:
        print(f"conda_recipe.py: {path}: {error}".encode("unicode_escape").decode("ascii"),
              file=sys.stderr)
        return 1
    sys.stdout.write("".join(value + "\0" for value in values))
    return 0


if __name__ == "__main__":
    sys.exit(main())
