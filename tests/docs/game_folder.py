"""The shipped data a game folder of the docs' checks runs with."""
import os


def link_game_data(game, root, names=("Fonts", "Shaders", "Textures")):
    """Links the named entries of the game folder into root, and makes
    root/data-win32 a folder of links to game/data-win32's entries (screenshots
    pc_* left out), so that what a run writes there stays in root."""
    for name in names:
        os.symlink(os.path.join(game, name), os.path.join(root, name))
    os.mkdir(os.path.join(root, "data-win32"))
    for name in os.listdir(os.path.join(game, "data-win32")):
        if not name.startswith("pc_"):
            os.symlink(os.path.join(game, "data-win32", name), os.path.join(root, "data-win32", name))
