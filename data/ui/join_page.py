"""The server browser: servers of the master list and of the local network, or a typed address."""
import game
import rocket

import ui

LISTS = {"internet": "INTERNET", "lan": "LAN"}


def players(raw):
    """Players as "3/8"."""
    values = list(raw) + ["", ""]
    return ui.escape("%s/%s" % (values[0], values[1]))


def lock(raw):
    """A lock for servers that ask for a password."""
    return '<img src="lock.png"/>' if raw and raw[0] == "1" else ""


def join_load(document):
    # Registered with each load: the formatters belong to the interface host of the time.
    rocket.RegisterDataFormatter("players", players)
    rocket.RegisterDataFormatter("lock", lock)
    show_list(document, "internet")


def show_list(document, which):
    document.SetAttribute("list", which)
    ui.element(document, "servers").SetAttribute("source", "servers." + which)
    for name in LISTS:
        ui.element(document, name).SetClass("selected", name == which)
    ui.set_text(ui.element(document, "error"), "")


def refresh(document):
    if document.GetAttribute("list") == "lan":
        game.CLANFinder.getSingleton().SearchServers()
    else:
        game.CMasterClient.getSingleton().GetListFromMasterServer()


def server(document, event):
    """The record of the row an event names."""
    kind = getattr(game.SERVER_TYPE, LISTS.get(document.GetAttribute("list"), "INTERNET"))
    index = int(event.parameters.get("index", -1))
    return game.CServersDataSource.getSingleton().GetServerDetails(kind, index)


def row_selected(document, event):
    details = server(document, event)
    if details.address:
        ui.set_value(ui.element(document, "address"), details.address)


def row_activated(document, event):
    details = server(document, event)
    if details.address:
        ui.set_value(ui.element(document, "address"), details.address)
        connect(document, details.address, details.localPort)


def join_typed(document):
    connect(document, ui.value(ui.element(document, "address")), 0)


def split_address(text):
    """("host", port) of "host" or "host:port"; port 0 means the default; None when malformed."""
    text = text.strip()
    host, colon, port_text = text.rpartition(":")
    if not colon:
        host, port_text = text, ""
    if not host or any(c.isspace() for c in host):
        return None
    if not port_text:
        return host, 0
    if not port_text.isdigit() or not 1 <= int(port_text) <= 65535:
        return None
    return host, int(port_text)


def connect(document, address, local_port):
    parts = split_address(address)
    if parts is None:
        ui.set_text(ui.element(document, "error"), "Type an address as host or host:port.")
        return
    host, port = parts
    network = ui.network()
    network.SetPassword(ui.value(ui.element(document, "password")))
    if not network.Connect(host, port, local_port):
        ui.set_text(ui.element(document, "error"), "Could not connect to " + address.strip() + ".")
        return
    document.Close()
