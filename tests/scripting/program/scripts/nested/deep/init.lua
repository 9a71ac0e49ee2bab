return "nested/deep/init"
