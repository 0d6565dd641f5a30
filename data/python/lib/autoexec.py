# Run once the client has entered its main menu.
