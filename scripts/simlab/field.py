"""Our own frame and the scene commands sent to the monitor port.

Scenarios are written as if our team played on the left (attacking +x); on
the right the monitor's field coordinates are turned by 180 degrees about the
centre spot, both ways."""

TEAM_WORD = {"L": "Left", "R": "Right"}


def own_point(side, p):
    if side == "L" or p is None:
        return p
    return (-p[0], -p[1]) + tuple(p[2:])


def wrap180(deg):
    return (deg + 180.0) % 360.0 - 180.0


def own_robot(side, r):
    """(x, y, z, heading, up_z, forward_z, right_z, head): turning about the vertical
    changes the position and heading, not how the torso tilts."""
    if side == "L" or r is None:
        return r
    return ((-r[0], -r[1], r[2], wrap180(r[3] + 180.0)) + tuple(r[4:7]) +
            tuple(wrap180(h + 180.0) for h in r[7:]))


def place(lab, team, num, x, y, deg):
    """Place a robot standing, in field coordinates."""
    lab.mon.send("(agent (unum %d) (team %s) (move %g %g 0.4 %g))" % (num, TEAM_WORD[team], x, y, deg - 90))


def place_own(lab, num, x, y, deg):
    fx, fy = own_point(lab.side, (x, y))
    place(lab, lab.side, num, fx, fy, deg if lab.side == "L" else wrap180(deg + 180.0))


LAY = {  # scene rotations that lay a robot down, and the side it lands on
    "back": "(rot 90 0 0)",
    "front": "(rot -90 0 0)",
    "left": "(rot 0 -90 0)",
    "right": "(rot 0 90 0)",
}


def lay(lab, num, x, y, side):
    """Lay our robot down at a spot of our own frame."""
    fx, fy = own_point(lab.side, (x, y))
    lab.mon.send("(agent (unum %d) (team %s) (pos %g %g 0.12) %s)" %
                 (num, TEAM_WORD[lab.side], fx, fy, LAY[side]))


def lay_heading(lab, num, x, y, side, head):
    """Lay our robot on its front at a spot of our own frame with the head
    pointing `head` degrees (own frame) along the ground."""
    fx, fy = own_point(lab.side, (x, y))
    world = head if lab.side == "L" else wrap180(head + 180.0)
    # the scene turns x first: (-90 0 0) puts a robot on its front with the
    # head toward +y, and the second angle then turns it about the vertical
    if side != "front":
        raise ValueError("only the front's scene rotation is known")
    rot = "(rot -90 %g 0)" % wrap180(90.0 - world)
    lab.mon.send("(agent (unum %d) (team %s) (pos %g %g 0.12) %s)" %
                 (num, TEAM_WORD[lab.side], fx, fy, rot))


def ball_to(lab, x, y):
    """Put the ball at rest at a spot of our own frame."""
    fx, fy = own_point(lab.side, (x, y))
    lab.mon.send("(ball (pos %g %g 0.042) (vel 0 0 0))" % (fx, fy))
