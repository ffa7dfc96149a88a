# The application object (CKorvaneAppBase, CKorvaneAppVST): start-up, idle,
