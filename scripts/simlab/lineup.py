"""Robot types: a team's line-up and the mixed team rules."""


def parse_types(text):
    """A line-up by player number 1..11: eleven types 0..4, comma separated."""
    parts = [p.strip() for p in text.split(",")]
    if len(parts) != 11 or not all(len(p) == 1 and p in "01234" for p in parts):
        raise ValueError("types must be eleven numbers 0-4, one per player 1..11, "
                         "separated by commas (got '%s')" % text)
    return [int(p) for p in parts]


def mixed_rule_faults(types):
    """What a line-up breaks in the mixed team rules (empty when legal)."""
    counts = sorted((types.count(t) for t in set(types)), reverse=True)
    faults = []
    if counts[0] > 7:
        faults.append("%d robots of one type (at most 7)" % counts[0])
    if len(counts) < 3:
        faults.append("%d types (at least 3)" % len(counts))
    if sum(counts[:2]) > 9:
        faults.append("the two most used types have %d robots (at most 9)" % sum(counts[:2]))
    return faults


def team_types(args):
    return args.types or [args.type or 0] * 11
